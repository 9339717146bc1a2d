/*
 * Turns the lines of a UAT uplink feed into callbacks. start() makes a line reader that calls
 * handleLine(), which sorts lines by their first character and posts decoded uplinks and unusable
 * lines to the handoff. Posted items hold the handlers through a shared pointer and own their
 * data, so they need nothing from the reader itself. stop(), which the destructor also runs, ends
 * the line reader before destroying it.
 */
#include "feeds/uat/fisb_reader.h"

#include <utility>

#include "common/text.h"
#include "feeds/uat/decoders/uat_uplink_decoder.h"

QelFisbReader::QelFisbReader(UplinkHandler onUplink, InvalidLineHandler onInvalidLine,
                             std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                             std::shared_ptr<QelExecutor> callbacksOn)
    : QelFisbReader(std::move(onUplink), std::move(onInvalidLine), std::move(dataReader), std::move(clock),
                    std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                           std::move(callbacksOn))) {}

// A null clock becomes the system clock and a null handoff a new one. lifecycle_ is built from the
// member handoff_ because the parameter has been moved from by then, so handoff_ must stay
// declared ahead of lifecycle_.
QelFisbReader::QelFisbReader(UplinkHandler onUplink, InvalidLineHandler onInvalidLine,
                             std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                             std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onUplink), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelFisbReader::~QelFisbReader() { stop(); }

void QelFisbReader::start() {
  lifecycle_.start([this] {
    lineReader_ = std::make_unique<QelLineReader>(dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
                                                  [this](std::string_view line) { handleLine(line); });
    lineReader_->start();
  });
}

void QelFisbReader::stop() {
  lifecycle_.stop([this] {
    lineReader_->stop();
    lineReader_.reset();
  });
}

void QelFisbReader::handleLine(std::string_view line) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty() || trimmed.front() == '-' || trimmed.front() == '!') return;
  if (trimmed.front() == '+') {
    if (auto uplink = QelUatUplinkDecoder::decodeLine(trimmed, clock_->now())) {
      // The return below applies even without an uplink handler, so a decoded line is never
      // reported as invalid.
      if (handlers_->uplink)
        handoff_->post([handlers = handlers_, uplink = std::move(*uplink)] { handlers->uplink(uplink); },
                       line.size());
      return;
    }
  }
  // Reached by "+" lines that failed to decode and by lines with any other first character. The
  // text is copied because the callback runs later, when the view may no longer be valid.
  if (handlers_->invalidLine)
    handoff_->post([handlers = handlers_, text = std::string(line)] { handlers->invalidLine(text); }, line.size());
}
