#pragma once
// Wraps a byte source and reports its data rate: with the first chunk that arrives `interval`
// seconds or more after the last report (or after the handler was installed), it reports the bytes
// counted since then, that chunk included, and the seconds that truly passed. A silent source
// reports nothing. Only internet sources are counted.
//
// Counting and the report run wherever the wrapped source calls its data handler (its own thread),
// the report after the counter's lock is released.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "common/clock.h"
#include "sources/data_reader.h"

class QelCountingReader final : public QelDataReader {
 public:
  // Bytes counted and the seconds they took.
  using CountHandler = std::function<void(int64_t bytes, double seconds)>;

  static constexpr double kInterval = 5;

  // Held by the data handler it counts for; every setOnData() starts a new one.
  class Counter {
   public:
    Counter(double interval, CountHandler onCount, std::shared_ptr<QelClock> clock);
    // Counts `bytes` and reports when due.
    void add(int64_t bytes);

   private:
    std::mutex mutex_;
    const double interval_;
    const CountHandler onCount_;
    const std::shared_ptr<QelClock> clock_;
    int64_t bytes_ = 0;               // guarded by mutex_
    QelClock::TimePoint since_;       // guarded by mutex_
  };

  QelCountingReader(std::shared_ptr<QelDataReader> reader, double interval, CountHandler onCount,
                    std::shared_ptr<QelClock> clock = QelSystemClock::shared());

  // An empty handler is passed on as it is (the wrapped source loses its handler); any other is
  // wrapped in a fresh counter.
  void setOnData(DataHandler handler) override;
  void setOnStreamEnd(StreamEndHandler handler) override {
    reader_->setOnStreamEnd(std::move(handler));
  }
  // Passed on unchanged; errors of the wrapped send() reach the caller as they were thrown.
  void start() override { reader_->start(); }
  void stop() override { reader_->stop(); }
  void send(std::string_view bytes) override { reader_->send(bytes); }

  const std::shared_ptr<QelDataReader>& reader() const { return reader_; }

 private:
  const std::shared_ptr<QelDataReader> reader_;
  const double interval_;
  const CountHandler onCount_;
  const std::shared_ptr<QelClock> clock_;
};
