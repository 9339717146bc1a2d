/*
 * Counts chunks on their way from the wrapped source to the data handler and reports the bytes
 * with the time they took. Timing starts in setOnData(), not in start(), so the time between the
 * two is part of the first report.
 */
#include "sources/counting_reader.h"

#include <chrono>
#include <utility>

QelCountingReader::Counter::Counter(double interval, CountHandler onCount,
                                    std::shared_ptr<QelClock> clock)
    : interval_(interval),
      onCount_(std::move(onCount)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()),
      since_(clock_->monotonicNow()) {}

void QelCountingReader::Counter::add(int64_t bytes) {
  int64_t taken;
  double elapsed;
  {
    std::lock_guard lock(mutex_);
    bytes_ += bytes;
    const QelClock::TimePoint now = clock_->monotonicNow();
    elapsed = std::chrono::duration<double>(now - since_).count();
    // With an interval of 5, 1000 bytes at 3 s and 500 at 6 s give one report of 1500 bytes in 6
    // s, and the next wait counts from 6 s.
    if (elapsed < interval_) return;
    taken = bytes_;
    bytes_ = 0;
    since_ = now;
  }
  if (onCount_) onCount_(taken, elapsed);
}

QelCountingReader::QelCountingReader(std::shared_ptr<QelDataReader> reader, double interval,
                                     CountHandler onCount, std::shared_ptr<QelClock> clock)
    : reader_(std::move(reader)),
      interval_(interval),
      onCount_(std::move(onCount)),
      clock_(clock ? std::move(clock) : QelSystemClock::shared()) {}

void QelCountingReader::setOnData(DataHandler handler) {
  // Wrapped, an empty handler would look like a set one to the source and throw when called.
  if (!handler) {
    reader_->setOnData({});
    return;
  }
  auto counter = std::make_shared<Counter>(interval_, onCount_, clock_);
  reader_->setOnData([counter, handler = std::move(handler)](std::string_view chunk) {
    counter->add(int64_t(chunk.size()));
    handler(chunk);
  });
}
