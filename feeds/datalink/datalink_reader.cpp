/*
 * Connects a line reader to the datalink decoder and turns each non-blank line into at most one
 * posted callback. start() builds a new line reader that calls decodeLine; decodeLine posts to the
 * hand-over, and stop() takes the line reader down again. The lifecycle object runs both steps and
 * is built on the same hand-over, so posting and stopping go through one object. Posted items hold
 * the shared handlers, not the reader itself.
 */
#include "feeds/datalink/datalink_reader.h"

#include <utility>

#include "common/text.h"
#include "feeds/datalink/decoders/datalink_decoder.h"

QelDatalinkReader::QelDatalinkReader(MessageHandler onMessage, InvalidLineHandler onInvalidLine,
                                     std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                                     std::shared_ptr<QelExecutor> callbacksOn)
    : QelDatalinkReader(std::move(onMessage), std::move(onInvalidLine), std::move(dataReader), std::move(clock),
                        std::make_shared<QelMainThreadHandoff>(QelMainThreadHandoff::kDefaultBound,
                                                               std::move(callbacksOn))) {}

// lifecycle_ takes the member handoff_, because the parameter may already have been moved from;
// this relies on handoff_ being declared first.
QelDatalinkReader::QelDatalinkReader(MessageHandler onMessage, InvalidLineHandler onInvalidLine,
                                     std::shared_ptr<QelDataReader> dataReader, std::shared_ptr<QelClock> clock,
                                     std::shared_ptr<QelMainThreadHandoff> handoff)
    : handlers_(std::make_shared<const Handlers>(Handlers{std::move(onMessage), std::move(onInvalidLine)})),
      dataReader_(std::move(dataReader)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      handoff_(handoff ? std::move(handoff) : std::make_shared<QelMainThreadHandoff>()),
      lifecycle_(handoff_) {}

QelDatalinkReader::~QelDatalinkReader() { stop(); }

void QelDatalinkReader::start() {
  lifecycle_.start([this] {
    lineReader_ = std::make_unique<QelLineReader>(dataReader_, QelLineBuffer::kFeedLimit, QelLineBuffer::Decoding::utf8,
                                                  [this](std::string_view line) { decodeLine(line); });
    lineReader_->start();
  });
}

void QelDatalinkReader::stop() {
  lifecycle_.stop([this] {
    lineReader_->stop();
    lineReader_.reset();
  });
}

void QelDatalinkReader::decodeLine(std::string_view line) {
  const std::string_view trimmed = qelTrimSpacesAndTabs(line);
  if (trimmed.empty()) return;
  if (auto message = QelDatalinkDecoder::decodeJson(trimmed, clock_->now())) {
    // Calling an empty std::function throws, so a message nobody listens for ends here, uncounted.
    if (!handlers_->message) return;
    handoff_->post([handlers = handlers_, message = std::move(*message)] { handlers->message(message); },
                   line.size());
    return;
  }
  // Counted before the handler test, so invalidLines() does not depend on a handler being set.
  const bool first = ++invalidLines_ == 1;
  if (!handlers_->invalidLine) return;
  // The callback runs later, when the view may have expired, so the text is copied.
  handoff_->post([handlers = handlers_, text = std::string(line), first] { handlers->invalidLine(text, first); },
                 line.size());
}
