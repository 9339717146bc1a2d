#include "sources/line_reader.h"

#include <atomic>
#include <utility>

struct QelLineReader::Cutter {
  Cutter(int64_t maxBufferedBytes, Decoding decoding, LineHandler onLine, ChunkEndHandler onChunkEnd)
      : buffer(maxBufferedBytes, decoding, std::move(onLine)), onChunkEnd(std::move(onChunkEnd)) {}

  QelLineBuffer buffer;
  const ChunkEndHandler onChunkEnd;
  // Cleared by stop(): a chunk that reaches a stopped reader is not cut.
  std::atomic<bool> live{false};
};

QelLineReader::QelLineReader(std::shared_ptr<QelDataReader> reader, int64_t maxBufferedBytes,
                             Decoding decoding, LineHandler onLine, ChunkEndHandler onChunkEnd)
    : reader_(std::move(reader)),
      cutter_(std::make_shared<Cutter>(maxBufferedBytes, decoding, std::move(onLine),
                                       std::move(onChunkEnd))) {}

QelLineReader::~QelLineReader() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    running = running_;
  }
  if (running) stop();
}

void QelLineReader::start() {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
    cutter_->live = true;
  }
  // The handler holds the cutter, not the line reader: a source that outlives its line reader
  // only ever reaches a cutter that is no longer live.
  reader_->setOnData([cutter = cutter_](std::string_view chunk) {
    if (!cutter->live.load(std::memory_order_relaxed)) return;
    cutter->buffer.ingest(chunk);
    if (cutter->onChunkEnd && cutter->live.load(std::memory_order_relaxed)) cutter->onChunkEnd();
  });
  // A line cut off by the end of a connection is dropped, never glued to the next one's first.
  reader_->setOnStreamEnd([cutter = cutter_] { cutter->buffer.clear(); });
  reader_->start();
}

void QelLineReader::stop() {
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    cutter_->live = false;
  }
  // Returns once the source's thread has left the handler (or at once when called from it).
  reader_->stop();
  cutter_->buffer.clear();
}
