#include "feeds/uat/uat_waypoint_reader.h"

#include <QtCore/QLoggingCategory>

#include <utility>

#include "common/text.h"

namespace uat_waypoint_reader_detail {

Q_LOGGING_CATEGORY(uatLog, "Tolvane.uat")

}  // namespace uat_waypoint_reader_detail

QelUatWaypointReader::QelUatWaypointReader(WaypointHandler onWaypoint,
                                           InvalidLineHandler onInvalidLine,
                                           std::shared_ptr<QelDataReader> dataReader,
                                           std::shared_ptr<QelClock> clock,
                                           std::shared_ptr<QelExecutor> callbacksOn)
    : QelUatWaypointReader(std::move(onWaypoint), std::move(onInvalidLine), std::move(dataReader),
                           std::move(clock),
                           std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                                  std::move(callbacksOn))) {}

QelUatWaypointReader::QelUatWaypointReader(WaypointHandler onWaypoint,
                                           InvalidLineHandler onInvalidLine,
                                           std::shared_ptr<QelDataReader> dataReader,
                                           std::shared_ptr<QelClock> clock,
                                           std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onWaypoint), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()) {}

QelUatWaypointReader::~QelUatWaypointReader() { stop(); }

void QelUatWaypointReader::start() {
  std::lock_guard lock(lifecycle_);
  if (lineReader_) return;
  handoff_->start();
  lineReader_ = std::make_unique<QelLineReader>(
      dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
      [this](std::string_view line) { handleLine(line); });
  lineReader_->start();
}

void QelUatWaypointReader::stop() {
  std::lock_guard lock(lifecycle_);
  std::unique_ptr<QelLineReader> lineReader = std::move(lineReader_);
  // The hand-over first: it wakes a source thread blocked on a lagging main thread, so that the
  // source's stop below can wait for that thread.
  handoff_->stop();
  if (lineReader) lineReader->stop();
  // The source's thread has ended: nothing else touches the set now.
  sendsBaroAltitude_.clear();
}

void QelUatWaypointReader::handleLine(std::string_view line) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty()) return;
  auto report = QelAdsbReport::decodeDump978Line(trimmed, clock_->now());
  if (!report) {
    if (handlers_->invalidLine)
      handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); },
                     line.size());
    return;
  }
  if (report->aircraft.baroAltitude) sendsBaroAltitude_.insert(report->address);
  report->usesGeometricAltitude = !sendsBaroAltitude_.contains(report->address);
  for (const auto& diagnostic :
       QelAdsbReport::noteUnknownKeys(report->unknownKeys, trimmed, "dump978 JSON"))
    qCDebug(uat_waypoint_reader_detail::uatLog, "%s", diagnostic.c_str());
  if (!handlers_->waypoint) return;
  handoff_->post([handlers = handlers_, waypoint = std::move(*report).waypoint()] {
    handlers->waypoint(waypoint);
  }, line.size());
}
