/*
 * Reads AIS lines from a data reader, assembles them into messages and delivers these as
 * waypoints. Starting creates a line reader that calls handleLine for each line; the outcome is
 * posted through the handoff as an invalid line, a safety message or a waypoint. The assembler
 * keeps state between lines and has no lock here, so stopping ends the line reader before
 * resetting it.
 */
#include "feeds/ais/ais_waypoint_reader.h"

#include <cmath>
#include <utility>
#include <variant>

#include "common/fitting_number.h"
#include "common/uuid.h"

QelAisWaypointReader::QelAisWaypointReader(Handlers handlers, std::shared_ptr<QelDataReader> dataReader,
                                           std::shared_ptr<QelClock> clock,
                                           std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(std::move(handlers))),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

// The line callback captures `this`, so reading has to end before the members are destroyed.
QelAisWaypointReader::~QelAisWaypointReader() { stop(); }

void QelAisWaypointReader::start() {
  lifecycle_.start([this] {
    lineReader_ = std::make_unique<QelLineReader>(dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
                                                  [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelAisWaypointReader::stop() {
  lifecycle_.stop([this] {
    lineReader_->stop();
    lineReader_.reset();
    // The source's thread has ended: nothing else touches the assembler now.
    assembler_.reset();
  });
}

QelWaypoint QelAisWaypointReader::makeWaypoint(QelAisMessage message, QelDate now) {
  // Nearest integers, halves away from zero; the fields' bit widths keep them in range.
  const auto rounded = [](double value) { return qelRoundedFitting<QelWaypointInteger>(value); };
  const QelVessel& v = message.vessel;
  QelWaypoint waypoint;
  waypoint.id = qelNewUuidText();
  waypoint.created = v.received.value_or(now);
  waypoint.sender = std::move(message.mmsi);
  waypoint.callsign = v.name;
  // Scaled before rounding: 100 becomes 328.084 and is stored as 328.
  if (v.altitude) waypoint.altitude = rounded(static_cast<double>(*v.altitude) * 3.28084);
  if (v.speedOverGround) waypoint.speed = qelRoundedFittingMagnitude<QelWaypointInteger>(*v.speedOverGround);
  if (v.courseOverGround)
    if (const auto course = rounded(*v.courseOverGround)) waypoint.heading = *course % 360;
  waypoint.location = message.location;
  // `v` refers to message.vessel, so this move must come after the last use of `v`.
  waypoint.vessel = std::move(message.vessel);
  return waypoint;
}

void QelAisWaypointReader::handleLine(std::string_view line) {
  const QelDate now = clock_->now();
  // Called directly, not posted, and before the line is judged, so it sees invalid lines too.
  if (handlers_->line) handlers_->line(std::string(line), now);
  auto result = assembler_.process(line, now);
  if (std::holds_alternative<QelAisAssembler::Invalid>(result)) {
    // The posted task owns a copy of the text and shares the handlers, so it depends on neither
    // the line's buffer nor this reader.
    if (handlers_->invalidLine)
      handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); }, line.size());
    return;
  }
  auto* message = std::get_if<QelAisMessage>(&result);
  if (!message) return;
  // Read before the message is moved from. Without a safetyMessage handler, types 12 and 14 go to
  // the waypoint handler like other messages.
  const bool safety = (message->type == 12 || message->type == 14) && handlers_->safetyMessage;
  QelWaypoint waypoint = makeWaypoint(std::move(*message), now);
  if (safety) {
    // The sentences are captured now, because the assembler may have moved on to later lines when
    // the task runs.
    handoff_->post([handlers = handlers_, waypoint = std::move(waypoint), lines = assembler_.lastSentences()] {
      handlers->safetyMessage(waypoint, lines);
    }, line.size());
  } else if (handlers_->waypoint) {
    handoff_->post([handlers = handlers_, waypoint = std::move(waypoint)] { handlers->waypoint(waypoint); },
                   line.size());
  }
}
