/*
 * Turns advertisements heard by the local radio into waypoints. The scanner's callback moves each
 * frame into a closure on the ticker's queue, where ingest() and tick() take turns with the
 * assembler and need no lock; both hand their waypoints to post(). The lifecycle object wraps the
 * bodies of start() and stop().
 */
#include "feeds/bluetooth/remote_id_scan_reader.h"

#include <utility>

QelRemoteIdScanReader::QelRemoteIdScanReader(std::string deviceName, WaypointHandler onWaypoint,
                                             QelRemoteIdScanner::StateHandler onState,
                                             QelRemoteIdAssembler::Settings settings,
                                             QelRemoteIdScanner::RadioFactory makeRadio,
                                             std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : deviceName_(std::move(deviceName)),
      onWaypoint_(std::make_shared<const WaypointHandler>(std::move(onWaypoint))),
      onState_(std::move(onState)),
      makeRadio_(std::move(makeRadio)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_),
      ticker_("QelRemoteIdScan", kTickInterval, clock_),
      assembler_(settings) {}

QelRemoteIdScanReader::~QelRemoteIdScanReader() { stop(); }

void QelRemoteIdScanReader::start() {
  lifecycle_.start([this] {
    ticker_.start([this] { tick(); });
    scanner_ = std::make_unique<QelRemoteIdScanner>(
        deviceName_,
        [this](QelRemoteIdFrame frame) {
          ticker_.post([this, frame = std::move(frame)] { ingest(frame); });
        },
        onState_, makeRadio_, clock_);
    scanner_->start();
  });
}

void QelRemoteIdScanReader::stop() {
  lifecycle_.stop([this] {
    // The scanner goes first, so no new frame can be posted. The ticker's queue still takes work
    // after its ticks end, so the clearing runs behind frames posted earlier, and none of them can
    // refill the assembler.
    scanner_->stop();
    scanner_.reset();
    ticker_.stop();
    ticker_.sync([this] { assembler_.clear(); });
  });
}

void QelRemoteIdScanReader::ingest(const QelRemoteIdFrame& frame) {
  auto result = assembler_.ingest(frame);
  post(result.waypoints);
}

void QelRemoteIdScanReader::tick() {
  auto waypoints = assembler_.tick(clock_->now());
  post(waypoints);
}

void QelRemoteIdScanReader::post(std::vector<QelWaypoint>& waypoints) {
  // Without a handler the waypoints are dropped here, after the assembler has already taken the
  // frame or tick into account.
  if (!*onWaypoint_) return;
  for (auto& waypoint : waypoints)
    handoff_->post([handler = onWaypoint_, waypoint = std::move(waypoint)] { (*handler)(waypoint); });
}
