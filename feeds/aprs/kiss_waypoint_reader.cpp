/*
 * Turns the byte source's chunks into APRS packets and hands them to the caller's callbacks.
 * Chunks go into the cutter, which calls back with each frame or with bytes it could not use; a
 * frame is decoded at once and the result posted through the handoff. The lifecycle object wraps
 * the start and stop steps, whose order matters because the source's callbacks point into this
 * object.
 */
#include "feeds/aprs/kiss_waypoint_reader.h"

#include <utility>

#include "feeds/aprs/decoders/aprs_decoder.h"
#include "model/aprs/ax25_frame.h"

// The handlers sit in a shared constant object so that a posted job can hold them without needing
// the reader. A null clock or handoff is replaced by a default. lifecycle_ takes the member
// handoff_, since the parameter has been moved from by then.
QelKissWaypointReader::QelKissWaypointReader(PacketHandler onPacket,
                                             InvalidFrameHandler onInvalidFrame,
                                             std::shared_ptr<QelDataReader> dataReader,
                                             std::shared_ptr<QelClock> clock,
                                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(
          Handlers{std::move(onPacket), std::move(onInvalidFrame)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_),
      cutter_([this](std::span<const uint8_t> frame) { handleFrame(frame); },
              [this](std::span<const uint8_t> bytes) { handleInvalid(bytes); }) {}

// The source and the cutter hold callbacks that capture this, so reading has to end before the
// members go.
QelKissWaypointReader::~QelKissWaypointReader() { stop(); }

void QelKissWaypointReader::start() {
  lifecycle_.start([this] {
    // Both callbacks are in place before the source starts, so the first chunk already finds the
    // cutter.
    dataReader_->setOnData([this](std::string_view chunk) { cutter_.feed(chunk); });
    // A connection's end leaves its unfinished frame behind: the next one starts afresh.
    dataReader_->setOnStreamEnd([this] { cutter_.reset(); });
    dataReader_->start();
  });
}

void QelKissWaypointReader::stop() {
  lifecycle_.stop([this] {
    // The source stops first; only then may this thread touch the callbacks and the cutter.
    dataReader_->stop();
    dataReader_->setOnData({});
    dataReader_->setOnStreamEnd({});
    cutter_.reset();
  });
}

std::optional<QelAprsPacket> QelKissWaypointReader::decodeFrame(std::span<const uint8_t> frame,
                                                               QelDate received, bool& invalid) {
  invalid = false;
  if (frame.empty()) return std::nullopt;
  // The low four bits are the command, zero for data, and the high four the port: 0x20 passes as
  // data on port 2, 0x21 is invalid.
  if ((frame[0] & 0x0F) != 0) {
    invalid = true;
    return std::nullopt;
  }
  auto ax25 = QelAx25Frame::decode(frame.subspan(1));
  if (!ax25) {
    invalid = true;
    return std::nullopt;
  }
  auto packet = QelAprsDecoder::decode(*ax25, received);
  if (!packet) return std::nullopt;
  const std::string header = ax25->tnc2Text();
  std::vector<uint8_t> line;
  line.reserve(header.size() + 1 + ax25->info.size());
  line.insert(line.end(), header.begin(), header.end());
  line.push_back(':');
  line.insert(line.end(), ax25->info.begin(), ax25->info.end());
  packet->line = std::move(line);
  return packet;
}

void QelKissWaypointReader::handleFrame(std::span<const uint8_t> frame) {
  bool invalid = false;
  // The time is read here, before the handoff, so a busy main thread does not shift the reception
  // time.
  auto packet = decodeFrame(frame, clock_->now(), invalid);
  if (invalid) {
    handleInvalid(frame);
    return;
  }
  if (!packet || !handlers_->packet) return;
  handoff_->post([handlers = handlers_, packet = std::move(*packet)] { handlers->packet(packet); },
                 frame.size());
}

void QelKissWaypointReader::handleInvalid(std::span<const uint8_t> bytes) {
  if (!handlers_->invalidFrame) return;
  // The span only borrows its bytes, so the job takes its own copy.
  handoff_->post([handlers = handlers_, copy = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
    handlers->invalidFrame(copy);
  }, bytes.size());
}
