#include "common/timer.h"

#include <cmath>
#include <stdexcept>

#include "common/uuid.h"

namespace timer_detail {

// The period of an interval in seconds; nothing for NaN, infinities and non-positive values. Very
// long intervals are capped at ten years so deadline arithmetic cannot overflow.
std::optional<QelClock::Duration> periodOf(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  constexpr double kMaxSeconds = 10.0 * 365.25 * 86400.0;
  const double capped = std::min(seconds, kMaxSeconds);
  const auto nanos = static_cast<int64_t>(std::llround(capped * 1e9));
  return QelClock::Duration(std::max<int64_t>(nanos, 1));
}

}  // namespace timer_detail

std::shared_ptr<QelTimer> QelTimer::create(std::string identifier, double timeInterval,
                                           bool repeats, bool debug,
                                           std::shared_ptr<QelExecutor> callbackOn,
                                           Handler eventHandler, std::shared_ptr<QelClock> clock) {
  return std::make_shared<QelTimer>(Passkey{}, std::move(identifier), timeInterval, repeats, debug,
                                    std::move(callbackOn), std::move(eventHandler),
                                    std::move(clock));
}

QelTimer::QelTimer(Passkey, std::string identifier, double timeInterval, bool repeats, bool debug,
                   std::shared_ptr<QelExecutor> callbackOn, Handler eventHandler,
                   std::shared_ptr<QelClock> clock)
    : identifier_(std::move(identifier)),
      timeInterval_(timeInterval),
      repeats_(repeats),
      debug_(debug),
      controlOn_(std::make_unique<QelSerialQueue>("BraskTimer2.controlOn--" + identifier_,
                                                  std::move(clock))),
      callbackOn_(std::move(callbackOn)),
      eventHandler_(std::move(eventHandler)) {
  if (!callbackOn_) throw std::invalid_argument("QelTimer needs a queue to call back on");
}

QelTimer::~QelTimer() {
  // No work of this timer is pending (each would hold it), so the control queue is free; on the
  // control queue itself the step runs inline instead of waiting for itself.
  if (controlOn_->isCurrent()) {
    disarm();
  } else {
    controlOn_->sync([this] { disarm(); });
  }
}

void QelTimer::start(double timeInterval) {
  timeInterval_.store(timeInterval);
  controlOn_->async([self = shared_from_this()] { self->arm(); });
}

void QelTimer::stop() {
  controlOn_->async([self = shared_from_this()] { self->disarm(); });
}

void QelTimer::arm() {
  cancelSource();
  const auto period = timer_detail::periodOf(timeInterval_.load());
  if (!period) return;
  timer_ = Source{++generation_, *period, {}, {}};
  schedule(controlOn_->clock()->monotonicNow() + *period);
}

void QelTimer::schedule(QelClock::TimePoint deadline) {
  timer_->deadline = deadline;
  timer_->scheduled = controlOn_->asyncAfter(
      deadline, [self = shared_from_this(), generation = timer_->generation] {
        self->fire(generation);
      });
}

void QelTimer::fire(uint64_t generation) {
  // A tick of a source that was re-armed or disarmed after it became due.
  if (!timer_ || timer_->generation != generation) return;
  if (eventHandler_) callbackOn_->post(eventHandler_);
  // The next deadline follows from the previous one so ticks do not drift; expiries missed while
  // the queue was held up fold into this one tick.
  const auto now = controlOn_->clock()->monotonicNow();
  auto next = timer_->deadline + timer_->period;
  if (next <= now) next += ((now - next) / timer_->period + 1) * timer_->period;
  schedule(next);
}

void QelTimer::disarm() {
  // Released here, on the control queue, not in whatever thread drops the timer later.
  Handler released = std::move(eventHandler_);
  eventHandler_ = nullptr;
  cancelSource();
}

void QelTimer::cancelSource() {
  if (!timer_) return;
  // The pending tick holds this timer; the caller's work item holds it too, so cancelling cannot
  // destroy it mid-call.
  controlOn_->cancel(timer_->scheduled);
  timer_.reset();
}

std::string QelTimer::identifierFor(const char* file, unsigned line, const char* function) {
  std::string_view name = file;
  if (const auto slash = name.find_last_of('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  return std::string(name) + "+" + std::to_string(line) + "::" + function + "() " +
         qelNewUuidText();
}
