/*
 * Beats by rescheduling itself on a serial queue: each run calls the tick and then books the next
 * one.
 */
#include "feeds/bluetooth/remote_id_ticker.h"

#include <utility>

QelRemoteIdTicker::QelRemoteIdTicker(std::string label, double interval,
                                     std::shared_ptr<QelClock> clock)
    : interval_(int64_t(interval * 1e9)),
      queue_(std::make_unique<QelSerialQueue>(std::move(label), std::move(clock))) {}

QelRemoteIdTicker::~QelRemoteIdTicker() {
  stop();
  queue_->shutdown();
}

void QelRemoteIdTicker::start(std::function<void()> tick) {
  queue_->sync([&] {
    const bool running = static_cast<bool>(tick_);
    tick_ = std::move(tick);
    if (!running) schedule();
  });
}

void QelRemoteIdTicker::stop() {
  queue_->sync([&] {
    // A booked run carries the old number, so if it still runs after the cancel it neither ticks
    // nor books another, even when a new start() has set tick_ again.
    ++generation_;
    queue_->cancel(scheduled_);
    tick_ = nullptr;
  });
}

void QelRemoteIdTicker::schedule() {
  scheduled_ = queue_->asyncAfter(interval_, [this, generation = generation_] {
    if (generation != generation_ || !tick_) return;
    tick_();
    if (generation == generation_ && tick_) schedule();
  });
}
