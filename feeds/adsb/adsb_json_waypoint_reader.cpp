/*
 * Turns each chunk from the byte source into callbacks posted through a handoff. A chunk is
 * stamped with the clock's time and parsed whole; it yields either one text for the invalid
 * handler or a summary followed by one waypoint per report. Posted items share ownership of the
 * handlers and carry their own data, so they use neither the chunk nor this object.
 */
#include "feeds/adsb/adsb_json_waypoint_reader.h"

#include <QtCore/QLoggingCategory>

#include <utility>

namespace adsb_json_waypoint_reader_detail {

Q_LOGGING_CATEGORY(adsbApiLog, "Tolvane.adsbApi", QtWarningMsg)

}  // namespace adsb_json_waypoint_reader_detail

QelAdsbJsonWaypointReader::QelAdsbJsonWaypointReader(WaypointHandler onWaypoint,
                                                     DocumentHandler onDocument,
                                                     InvalidHandler onInvalid,
                                                     std::shared_ptr<QelDataReader> reader,
                                                     std::shared_ptr<QelClock> clock,
                                                     std::shared_ptr<QelExecutor> callbacksOn)
    : QelAdsbJsonWaypointReader(std::move(onWaypoint), std::move(onDocument), std::move(onInvalid),
                                std::move(reader), std::move(clock),
                                std::make_shared<QelMainThreadHandoff>(
                                    QelMainThreadHandoff::kDefaultBound, std::move(callbacksOn))) {}

// A null clock or handoff is replaced here by a default. The lifecycle gets the member handoff_,
// not the parameter, which has been moved from by then; this relies on handoff_ being declared
// before lifecycle_.
QelAdsbJsonWaypointReader::QelAdsbJsonWaypointReader(WaypointHandler onWaypoint,
                                                     DocumentHandler onDocument,
                                                     InvalidHandler onInvalid,
                                                     std::shared_ptr<QelDataReader> reader,
                                                     std::shared_ptr<QelClock> clock,
                                                     std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(
          Handlers{std::move(onWaypoint), std::move(onDocument), std::move(onInvalid)})),
      reader_(std::move(reader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

// The data handler captures this, so the source is stopped before the members are destroyed.
QelAdsbJsonWaypointReader::~QelAdsbJsonWaypointReader() { stop(); }

void QelAdsbJsonWaypointReader::start() {
  lifecycle_.start([this] {
    // Installed before the source starts, so that the first chunk finds a handler.
    reader_->setOnData(
        [this](std::string_view chunk) { handleDocument(chunk, clock_->now()); });
    reader_->start();
  });
}

void QelAdsbJsonWaypointReader::stop() {
  lifecycle_.stop([this] {
    reader_->stop();
    // The byte source is shared and may outlive this object, so it must not keep a handler that
    // captures this.
    reader_->setOnData({});
  });
}

void QelAdsbJsonWaypointReader::handleDocument(std::string_view bytes, QelDate arrival) {
  auto parsed = parseDocument(bytes, arrival);
  if (!parsed) {
    if (handlers_->invalid)
      handoff_->post([handlers = handlers_, text = QelAdsbJsonDocument::invalidText(bytes.size())] {
        handlers->invalid(text);
      });
    return;
  }
  auto& [document, reports] = *parsed;
  // Posted ahead of the loop below, which puts the summary before its waypoints.
  if (handlers_->document)
    handoff_->post([handlers = handlers_, summary = std::move(document)] { handlers->document(summary); });
  // The diagnostics are made only for a log that shows them.
  const bool notesKeys = adsb_json_waypoint_reader_detail::adsbApiLog().isDebugEnabled();
  for (auto& report : reports) {
    if (notesKeys)
      for (const auto& diagnostic :
           QelAdsbReport::noteUnknownKeys(report.unknownKeys, report.address, "ADS-B API"))
        qCDebug(adsb_json_waypoint_reader_detail::adsbApiLog, "%s", diagnostic.c_str());
    // Making the waypoint consumes the report, so the diagnostics above have to read its keys and
    // address first. The conversion runs here, while the item is being built, and not when the
    // callback runs.
    if (handlers_->waypoint)
      handoff_->post([handlers = handlers_, waypoint = std::move(report).waypoint()] {
        handlers->waypoint(waypoint);
      });
  }
}
