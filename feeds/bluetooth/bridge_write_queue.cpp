/*
 * Sends frames to the radio one by one: write() appends them and starts the pump if it is idle,
 * pumpWrites() moves the front request in flight, and written() settles it and pumps again. The
 * request in flight is held apart from the queue, and its presence is what blocks a second write.
 * A caller's completion rides on its last frame, so success is reported only once that frame is
 * answered.
 */
#include "feeds/bluetooth/bridge_write_queue.h"

#include <utility>

#include "feeds/bluetooth/bridge_gatt.h"

void QelBridgeWriteQueue::write(std::vector<std::string> frames, const QelUuid& characteristic, QelBridgeDone done) {
  if (!gatt_.peripheral()) {
    if (done) done(QelBridgeError::of(QelBridgeError::Kind::notConnected));
    return;
  }
  if (frames.empty()) {
    if (done) done(std::nullopt);
    return;
  }
  std::optional<uint64_t> batch;
  if (frames.size() > 1) batch = nextBatch_++;
  for (size_t i = 0; i < frames.size(); ++i) {
    WriteRequest request{std::move(frames[i]), characteristic, nullptr, batch};
    if (i + 1 == frames.size()) request.continuation = std::move(done);
    writeQueue_.push_back(std::move(request));
  }
  if (!writeInFlight_) pumpWrites();
}

void QelBridgeWriteQueue::pumpWrites() {
  if (writeInFlight_ || writeQueue_.empty()) return;
  writeInFlight_ = std::move(writeQueue_.front());
  writeQueue_.pop_front();
  gatt_.radio().writeValue(gatt_.serviceUuid(), writeInFlight_->characteristic, writeInFlight_->data);
}

void QelBridgeWriteQueue::written(const QelUuid&, const QelRemoteIdRadio::Error& error) {
  if (!writeInFlight_) return;
  WriteRequest request = std::move(*writeInFlight_);
  // The slot is emptied before a completion runs, so a completion may call write() and start the
  // next frame itself; the pumpWrites() below then finds the slot taken and returns.
  writeInFlight_.reset();
  if (!error) {
    if (request.continuation) request.continuation(std::nullopt);
  } else {
    const auto failure = QelBridgeError::of(QelBridgeError::Kind::platform, *error);
    QelBridgeDone continuation = std::move(request.continuation);
    if (request.batch) {
      // If the first of three frames fails, the other two are erased and the completion is taken
      // from the third; other requests keep their order.
      for (auto it = writeQueue_.begin(); it != writeQueue_.end();) {
        if (it->batch == request.batch) {
          if (it->continuation) continuation = std::move(it->continuation);
          it = writeQueue_.erase(it);
        } else {
          ++it;
        }
      }
    }
    if (continuation) continuation(failure);
  }
  pumpWrites();
}

void QelBridgeWriteQueue::failAllWrites(const QelBridgeError& error) {
  // Completions are collected and the queue is emptied before the first call, so a write queued by
  // a completion is not failed with the old ones.
  std::vector<QelBridgeDone> continuations;
  if (writeInFlight_ && writeInFlight_->continuation) continuations.push_back(std::move(writeInFlight_->continuation));
  writeInFlight_.reset();
  for (auto& request : writeQueue_)
    if (request.continuation) continuations.push_back(std::move(request.continuation));
  writeQueue_.clear();
  for (auto& continuation : continuations) continuation(error);
}
