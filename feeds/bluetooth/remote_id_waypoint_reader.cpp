/*
 * Turns sniffer lines into waypoints, invalid-line texts and hellos. The line reader's callback
 * trims and decodes a line, stores a hello under the mutex, then blocks while report() runs on the
 * ticker's queue, feeds the assembler and posts the outcome. Ticks use the same queue and the same
 * postWaypoints(), so the assembler needs no lock. The handlers sit in one shared constant struct
 * that each posted closure keeps alive.
 */
#include "feeds/bluetooth/remote_id_waypoint_reader.h"

#include <utility>
#include <variant>

#include "common/text.h"

QelRemoteIdWaypointReader::QelRemoteIdWaypointReader(
    WaypointHandler onWaypoint, InvalidLineHandler onInvalidLine, HelloHandler onHello,
    std::string sourceName, QelRemoteIdAssembler::Settings settings,
    std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
    std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(
          Handlers{std::move(onWaypoint), std::move(onInvalidLine), std::move(onHello)})),
      sourceName_(std::move(sourceName)),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_),
      ticker_("QelRemoteIdTick", kTickInterval, clock_),
      assembler_(settings) {}

QelRemoteIdWaypointReader::~QelRemoteIdWaypointReader() { stop(); }

void QelRemoteIdWaypointReader::start() {
  lifecycle_.start([this] {
    ticker_.start([this] { tick(); });
    lineReader_ = std::make_unique<QelLineReader>(
        dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
        [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelRemoteIdWaypointReader::stop() {
  lifecycle_.stop([this] {
    // The queue outlives its ticks, so a line that is waiting in handleLine() still gets its turn
    // while the line reader stops. The assembler and the last hello are cleared only after the
    // line reader is gone, since a late line could otherwise bring either back.
    ticker_.stop();
    lineReader_->stop();
    lineReader_.reset();
    ticker_.sync([this] { assembler_.clear(); });
    std::lock_guard info(infoMutex_);
    receiverInfo_.reset();
  });
}

std::optional<QelRemoteIdReceiverInfo> QelRemoteIdWaypointReader::receiverInfo() const {
  std::lock_guard lock(infoMutex_);
  return receiverInfo_;
}

void QelRemoteIdWaypointReader::handleLine(std::string_view line) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty()) return;
  auto decoded = QelRemoteIdSniffer::decodeLine(trimmed, sourceName_, clock_->now());
  if (auto* hello = std::get_if<QelRemoteIdReceiverInfo>(&decoded)) {
    std::lock_guard lock(infoMutex_);
    // Copied, not moved: report() still needs the hello in `decoded` and moves it into the
    // hand-over.
    receiverInfo_ = *hello;
  }
  // The line's reports are made and handed over on the ticker's queue, in order with the ticks'.
  // The line thread waits for them: while the main thread lags, the queue waits in the
  // hand-over, this thread waits here, and the byte source reads nothing more.
  ticker_.sync([&] { report(decoded, line); });
}

void QelRemoteIdWaypointReader::report(QelRemoteIdSniffer::Line& decoded, std::string_view line) {
  // The text is copied because the view need not outlive this call, while the closure runs later
  // on the main thread.
  auto postInvalid = [&] {
    if (handlers_->invalidLine)
      handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); },
                     line.size());
  };
  if (const auto* frame = std::get_if<QelRemoteIdFrame>(&decoded)) {
    auto result = assembler_.ingest(*frame);
    // An undecodable frame is reported first; any waypoints in the same result still follow.
    if (result.undecodable) postInvalid();
    postWaypoints(result.waypoints, line.size());
  } else if (auto* hello = std::get_if<QelRemoteIdReceiverInfo>(&decoded)) {
    if (handlers_->hello)
      handoff_->post([handlers = handlers_, info = std::move(*hello)] { handlers->hello(info); },
                     line.size());
  } else {
    postInvalid();
  }
}

void QelRemoteIdWaypointReader::tick() {
  auto waypoints = assembler_.tick(clock_->now());
  // No line brought these waypoints, so they carry a size of 0.
  postWaypoints(waypoints, 0);
}

void QelRemoteIdWaypointReader::postWaypoints(std::vector<QelWaypoint>& waypoints, size_t bytes) {
  if (!handlers_->waypoint) return;
  // Each waypoint is posted with the whole line's size: a 300-byte line that yields two waypoints
  // passes 300 twice.
  for (auto& waypoint : waypoints)
    handoff_->post([handlers = handlers_, waypoint = std::move(waypoint)] { handlers->waypoint(waypoint); },
                   bytes);
}
