/*
 * Turns a line feed of readsb JSON or SBS messages into waypoint callbacks. The line reader passes
 * each line to handleLine(), which classifies it, runs SBS reports through the shared velocity
 * state and gathers waypoints in a run. handOverRun() posts that run as one item when it reaches
 * kRunLength, when the line reader's second callback fires, or ahead of an invalid line, so
 * callbacks keep the order of the lines.
 */
#include "feeds/adsb/adsb_waypoint_reader.h"

#include <QtCore/QLoggingCategory>

#include <utility>

#include "common/text.h"

namespace adsb_waypoint_reader_detail {

Q_LOGGING_CATEGORY(adsbLog, "Tolvane.adsb", QtWarningMsg)

bool startsWith(std::string_view text, std::string_view prefix) {
  // substr() stops at the end of a shorter text, so "MS" is compared whole with "MSG," and does
  // not match.
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace adsb_waypoint_reader_detail

QelAdsbWaypointReader::QelAdsbWaypointReader(WaypointHandler onWaypoint,
                                             InvalidLineHandler onInvalidLine,
                                             std::shared_ptr<QelDataReader> dataReader,
                                             std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelExecutor> callbacksOn)
    : QelAdsbWaypointReader(std::move(onWaypoint), std::move(onInvalidLine), std::move(dataReader),
                            std::move(clock),
                            std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                                   std::move(callbacksOn))) {}

QelAdsbWaypointReader::QelAdsbWaypointReader(WaypointHandler onWaypoint,
                                             InvalidLineHandler onInvalidLine,
                                             std::shared_ptr<QelDataReader> dataReader,
                                             std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onWaypoint), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelAdsbWaypointReader::~QelAdsbWaypointReader() { stop(); }

void QelAdsbWaypointReader::start() {
  lifecycle_.start([this] {
    // Made anew for each start, since stop() destroys it. Both callbacks capture this and work on
    // run_.
    lineReader_ = std::make_unique<QelLineReader>(
        dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
        [this](std::string_view line) { handleLine(line); }, [this] { handOverRun(); });
    lineReader_->start();
  });
}

void QelAdsbWaypointReader::stop() {
  lifecycle_.stop([this] {
    // The line reader goes first because its callbacks fill the state cleared below. Waypoints
    // still gathered in the run are dropped, not handed over, and a later start begins with no
    // velocities from before.
    lineReader_->stop();
    lineReader_.reset();
    velocities_.clear();
    run_.clear();
    runBytes_ = 0;
  });
}

QelAdsbWaypointReader::Classified QelAdsbWaypointReader::classify(std::string_view line,
                                                                  QelDate now) {
  using adsb_waypoint_reader_detail::startsWith;
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty()) return {Line::ignored, std::nullopt};
  std::optional<QelAdsbReport> report;
  if (startsWith(trimmed, "{"))
    report = QelAdsbReport::decodeReadsbLine(trimmed, now);
  else if (startsWith(trimmed, "MSG,"))
    report = QelAdsbReport::decodeSbs(trimmed, now);
  else {
    // Known message types that give no report are skipped quietly; any other unknown prefix counts
    // as invalid and reaches the invalid-line handler.
    for (const std::string_view other : {"SEL,", "ID,", "AIR,", "STA,", "CLK,"})
      if (startsWith(trimmed, other)) return {Line::ignored, std::nullopt};
    return {Line::invalid, std::nullopt};
  }
  // The right prefix is not enough: a line that its decoder gives nothing for is invalid too.
  if (!report) return {Line::invalid, std::nullopt};
  return {Line::report, std::move(report)};
}

void QelAdsbWaypointReader::handleLine(std::string_view line) {
  const QelDate now = clock_->now();
  Classified classified = classify(line, now);
  switch (classified.line) {
    case Line::report: {
      // Has to happen before the report is moved into its waypoint below, and also happens when
      // there is no waypoint handler.
      if (classified.report->aircraft.format == QelAircraft::Format::sbs)
        velocities_.apply(*classified.report, now);
      // The diagnostics are made only for a log that shows them.
      if (!classified.report->unknownKeys.empty() &&
          adsb_waypoint_reader_detail::adsbLog().isDebugEnabled())
        for (const auto& diagnostic :
             QelAdsbReport::noteUnknownKeys(classified.report->unknownKeys, line, "readsb JSON"))
          qCDebug(adsb_waypoint_reader_detail::adsbLog, "%s", diagnostic.c_str());
      // Because of this return, a run that is not empty implies a waypoint handler, so
      // handOverRun() calls it unchecked.
      if (!handlers_->waypoint) return;
      run_.push_back(std::move(*classified.report).waypoint());
      runBytes_ += line.size();
      if (run_.size() >= kRunLength) handOverRun();
      return;
    }
    case Line::ignored:
      return;
    case Line::invalid:
      // After the waypoints of the lines before it.
      handOverRun();
      // The line is only a view, so the item takes its own copy for the later call.
      if (handlers_->invalidLine)
        handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); },
                       line.size());
      return;
  }
}

void QelAdsbWaypointReader::handOverRun() {
  // The item posted below reads run[0] before it checks the size, so an empty run must not be
  // posted.
  if (run_.empty()) return;
  const size_t count = run_.size();
  const size_t bytes = runBytes_;
  std::vector<QelWaypoint> run;
  // The swap leaves run_ empty but without its storage, hence the reserve for the next run.
  run.swap(run_);
  run_.reserve(kRunLength);
  runBytes_ = 0;
  // Each call delivers one waypoint and returns whether more remain: a run of three gives true,
  // true, false. The index lives in the closure, which is why the lambda is mutable.
  handoff_->postRun(
      [handlers = handlers_, run = std::move(run), next = size_t(0)]() mutable {
        handlers->waypoint(run[next]);
        return ++next < run.size();
      },
      bytes, count);
}
