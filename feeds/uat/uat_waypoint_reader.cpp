/*
 * Turns dump978 JSON lines into waypoints and decides which altitude kind each one uses. The line
 * reader made by start() calls handleLine(), which decodes a line, updates the per-address bit
 * set, bounds the message count key and posts the waypoint to the handoff. The bit set and the
 * qualifier texts last for one run: lines fill them, and stop() clears them after the line reader
 * has stopped, so they need no lock.
 */
#include "feeds/uat/uat_waypoint_reader.h"

#include <QtCore/QLoggingCategory>

#include <charconv>
#include <optional>
#include <utility>

#include "common/text.h"

namespace uat_waypoint_reader_detail {

// Warnings and above are on by default, so the debug diagnostics in handleLine() appear only when
// this category is switched on.
Q_LOGGING_CATEGORY(uatLog, "Tolvane.uat", QtWarningMsg)

constexpr size_t kAddressBits = size_t{1} << 25;

// The bit of a report address: its 24 bits, and bit 24 for a "~" address.
std::optional<size_t> addressBit(std::string_view address) {
  size_t bit = 0;
  if (!address.empty() && address.front() == '~') {
    // Plain and "~" addresses with the same digits get separate bits. For example, "00000A" gives
    // 10 and "~00000A" gives 16777216 + 10 = 16777226.
    bit = size_t{1} << 24;
    address.remove_prefix(1);
  }
  uint32_t value = 0;
  const char* const end = address.data() + address.size();
  const auto [stop, error] = std::from_chars(address.data(), end, value, 16);
  // from_chars stops quietly at the first character that is not a hex digit, so the check on stop
  // rejects "12345G". The length check rejects short and long texts, which keeps the value below
  // 2^24 and clear of the "~" bit.
  if (address.size() != 6 || error != std::errc() || stop != end) return std::nullopt;
  return bit | value;
}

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

// Both constructors end here. A null clock or handoff is replaced by a default, and lifecycle_
// takes the member handoff_, not the moved-from parameter, which relies on the declaration order
// of the two.
QelUatWaypointReader::QelUatWaypointReader(WaypointHandler onWaypoint,
                                           InvalidLineHandler onInvalidLine,
                                           std::shared_ptr<QelDataReader> dataReader,
                                           std::shared_ptr<QelClock> clock,
                                           std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onWaypoint), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelUatWaypointReader::~QelUatWaypointReader() { stop(); }

void QelUatWaypointReader::start() {
  lifecycle_.start([this] {
    // The callback captures this, so the line reader must be stopped before the reader goes away;
    // the destructor sees to that.
    lineReader_ = std::make_unique<QelLineReader>(
        dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
        [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelUatWaypointReader::stop() {
  lifecycle_.stop([this] {
    // Dereferenced without a check, so this body relies on lifecycle_ running it only after a
    // start has made the line reader.
    lineReader_->stop();
    lineReader_.reset();
    // The source's thread has ended: nothing else touches the sets now.
    sendsBaroAltitude_.reset();
    otherQualifiers_.clear();
  });
}

void QelUatWaypointReader::boundMessageCounts(QelAdsbReport& report) {
  if (!report.aircraft.uat) return;
  const auto& counts = report.aircraft.uat->messageCounts;
  // Only a map with exactly one entry is bounded; an empty one or one with several keys passes
  // unchanged.
  if (!counts || counts->size() != 1) return;
  const std::string& key = counts->begin()->first;
  if (key == "unknown" || QelAdsbReport::isDump978Qualifier(key) || otherQualifiers_.contains(key))
    return;
  // Places go to the first texts that arrive and are held until stop(). With eight taken, a ninth
  // new text becomes "unknown", while the eight keep passing the test above. A text of 33 bytes
  // becomes "unknown" without using up a place.
  if (key.size() <= kMaxQualifierBytes && otherQualifiers_.size() < kMaxOtherQualifiers) {
    otherQualifiers_.insert(key);
    return;
  }
  // Copied out first, because the assignment below replaces the map that counts and key refer to.
  const int64_t heard = counts->begin()->second;
  report.aircraft.uat.mutate().messageCounts = QelAircraft::Uat::MessageCounts{{"unknown", heard}};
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
  // The decoder makes every address one of six hex digits.
  const auto bit = uat_waypoint_reader_detail::addressBit(report->address);
  // The bit is set before it is read below, so the first report with a pressure altitude already
  // uses that altitude. Address "~00000A", bit 16777226, lands in word 262144 at bit 10.
  if (bit && report->aircraft.baroAltitude) {
    if (!sendsBaroAltitude_)
      sendsBaroAltitude_.reset(static_cast<uint64_t*>(
          std::calloc(uat_waypoint_reader_detail::kAddressBits / 64, sizeof(uint64_t))));
    // calloc may return null; the set then stays empty, the report takes the geometric altitude,
    // and the next report with a pressure altitude tries the allocation again.
    if (sendsBaroAltitude_) sendsBaroAltitude_[*bit / 64] |= uint64_t{1} << (*bit % 64);
  }
  report->usesGeometricAltitude =
      !(bit && sendsBaroAltitude_ && ((sendsBaroAltitude_[*bit / 64] >> (*bit % 64)) & 1) != 0);
  boundMessageCounts(*report);
  // The diagnostics are made only for a log that shows them.
  if (!report->unknownKeys.empty() && uat_waypoint_reader_detail::uatLog().isDebugEnabled())
    for (const auto& diagnostic :
         QelAdsbReport::noteUnknownKeys(report->unknownKeys, trimmed, "dump978 JSON"))
      qCDebug(uat_waypoint_reader_detail::uatLog, "%s", diagnostic.c_str());
  // Checked this late so that the altitude bits, qualifier texts and diagnostics are kept up even
  // without a waypoint handler.
  if (!handlers_->waypoint) return;
  // waypoint() is called on the moved report, so this has to remain its last use.
  handoff_->post([handlers = handlers_, waypoint = std::move(*report).waypoint()] {
    handlers->waypoint(waypoint);
  }, line.size());
}
