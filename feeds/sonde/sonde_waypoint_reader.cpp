/*
 * Turns the lines of a byte source into waypoints and hands them to the main thread. Starting
 * builds a line reader over the data source; each line it cuts goes to handleLine, which decodes
 * it and posts either the waypoint or the rejected text. Stopping destroys the line reader, so a
 * later start builds a new one.
 */
#include "feeds/sonde/sonde_waypoint_reader.h"

#include <utility>

#include "common/text.h"
#include "feeds/sonde/decoders/sonde_decoder.h"

// A null clock falls back to the shared system clock. lifecycle_ is built from handoff_, so
// handoff_ must stay declared before it.
QelSondeWaypointReader::QelSondeWaypointReader(WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine,
                                               std::shared_ptr<QelDataReader> dataReader,
                                               std::shared_ptr<QelClock> clock,
                                               std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onWaypoint), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelSondeWaypointReader::~QelSondeWaypointReader() { stop(); }

void QelSondeWaypointReader::start() {
  lifecycle_.start([this] {
    lineReader_ = std::make_unique<QelLineReader>(dataReader_, QelLineBuffer::kFeedLimit,
                                                  QelLineBuffer::Decoding::utf8,
                                                  [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelSondeWaypointReader::stop() {
  lifecycle_.stop([this] {
    lineReader_->stop();
    lineReader_.reset();
  });
}

void QelSondeWaypointReader::handleLine(std::string_view line) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty()) return;
  auto waypoint = QelSondeDecoder::waypoint(trimmed, clock_->now());
  if (!waypoint) {
    // The posted task owns a copy of the text and shares the handlers, so it needs neither the
    // line's buffer nor the reader.
    if (handlers_->invalidLine)
      handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); },
                     line.size());
    return;
  }
  if (handlers_->waypoint)
    handoff_->post([handlers = handlers_, waypoint = std::move(*waypoint)] { handlers->waypoint(waypoint); },
                   line.size());
}
