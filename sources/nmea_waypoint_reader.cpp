/*
 * Turns the text lines of a byte source into waypoints and hands these, or the lines the decoder
 * calls invalid, to the caller's handlers. Lines are cut and decoded on the source's thread; the
 * handlers run later, in line order, on the hand-over's executor. When that executor lags, posting
 * blocks the source's thread, so reading slows down instead of the queue growing.
 */
#include "sources/nmea_waypoint_reader.h"

#include <utility>

// A null `callbacksOn` leaves the choice to the hand-over, which then takes the Qt main thread.
QelNmeaWaypointReader::QelNmeaWaypointReader(WaypointHandler onWaypoint,
                                             InvalidLineHandler onInvalidLine,
                                             std::shared_ptr<QelDataReader> dataReader,
                                             std::string sender, std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelExecutor> callbacksOn)
    : QelNmeaWaypointReader(std::move(onWaypoint), std::move(onInvalidLine), std::move(dataReader),
                            std::move(sender), std::move(clock),
                            std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                                   std::move(callbacksOn))) {}

QelNmeaWaypointReader::QelNmeaWaypointReader(WaypointHandler onWaypoint,
                                             InvalidLineHandler onInvalidLine,
                                             std::shared_ptr<QelDataReader> dataReader,
                                             std::string sender, std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onWaypoint), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      decoder_(std::move(sender)),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelNmeaWaypointReader::~QelNmeaWaypointReader() { stop(); }

void QelNmeaWaypointReader::start() {
  lifecycle_.start([this] {
    // Each run gets a new line reader. Its callback holds a bare `this`, so the source must have
    // stopped before this object goes.
    lineReader_ = std::make_unique<QelLineReader>(
        dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
        [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelNmeaWaypointReader::stop() {
  lifecycle_.stop([this] {
    lineReader_->stop();
    lineReader_.reset();
  });
}

void QelNmeaWaypointReader::handleLine(std::string_view line) {
  QelNmeaPositionDecoder::Result result = decoder_.handleLine(line, clock_->now());
  if (result.waypoint) {
    // A waypoint without a handler ends here; it is never reported as an invalid line. The work
    // shares `handlers_` and so needs nothing of this reader when it runs.
    if (handlers_->waypoint)
      handoff_->post([handlers = handlers_, waypoint = std::move(*result.waypoint)] {
        handlers->waypoint(waypoint);
      }, line.size());
  } else if (result.invalid && handlers_->invalidLine) {
    // `line` is only a view, so the work keeps its own copy of the text.
    handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); },
                   line.size());
  }
}
