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
    : onWaypoint_(std::move(onWaypoint)),
      onDocument_(std::move(onDocument)),
      onInvalid_(std::move(onInvalid)),
      reader_(std::move(reader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(QelMainThreadHandoff::kDefaultBound, std::move(callbacksOn)) {}

QelAdsbJsonWaypointReader::~QelAdsbJsonWaypointReader() { stop(); }

void QelAdsbJsonWaypointReader::start() {
  std::lock_guard lock(lifecycle_);
  if (isStarted_) return;
  isStarted_ = true;
  handoff_.start();
  reader_->setOnData(
      [this](std::string_view chunk) { handleDocument(chunk, clock_->now()); });
  reader_->start();
}

void QelAdsbJsonWaypointReader::stop() {
  std::lock_guard lock(lifecycle_);
  if (!isStarted_) return;
  isStarted_ = false;
  // The hand-over first: it wakes a source thread blocked on a lagging main thread, so that the
  // source's stop below can wait for that thread.
  handoff_.stop();
  reader_->stop();
  reader_->setOnData({});
}

void QelAdsbJsonWaypointReader::handleDocument(std::string_view bytes, QelDate arrival) {
  auto parsed = parseDocument(bytes, arrival);
  if (!parsed) {
    if (onInvalid_)
      handoff_.post([onInvalid = onInvalid_, text = QelAdsbJsonDocument::invalidText(bytes.size())] {
        onInvalid(text);
      });
    return;
  }
  auto& [document, reports] = *parsed;
  if (onDocument_)
    handoff_.post([onDocument = onDocument_, summary = std::move(document)] { onDocument(summary); });
  // The diagnostics are made only for a log that shows them.
  const bool notesKeys = adsb_json_waypoint_reader_detail::adsbApiLog().isDebugEnabled();
  for (auto& report : reports) {
    if (notesKeys)
      for (const auto& diagnostic :
           QelAdsbReport::noteUnknownKeys(report.unknownKeys, report.address, "ADS-B API"))
        qCDebug(adsb_json_waypoint_reader_detail::adsbApiLog, "%s", diagnostic.c_str());
    if (onWaypoint_)
      handoff_.post([onWaypoint = onWaypoint_, waypoint = std::move(report).waypoint()] {
        onWaypoint(waypoint);
      });
  }
}
