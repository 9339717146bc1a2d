#pragma once
// The one queue every write to the Bluetooth bridge goes through: one write with response in flight
// at a time, so streams and commands share one first-in-first-out order. Frames queued together
// form a batch: the first failure among them drops the rest, and their one completion hears it.
// Writes go to the GATT part's peripheral (bridge_gatt.h).
//
// Main thread only, like its owner.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/uuid.h"
#include "feeds/bluetooth/bridge_link_types.h"
#include "feeds/bluetooth/remote_id_radio.h"

class QelBridgeGatt;

class QelBridgeWriteQueue {
 public:
  explicit QelBridgeWriteQueue(QelBridgeGatt& gatt) : gatt_(gatt) {}

  void write(std::vector<std::string> frames, const QelUuid& characteristic, QelBridgeDone done);
  // The radio's answer to the write in flight.
  void written(const QelUuid& characteristic, const QelRemoteIdRadio::Error& error);
  void failAllWrites(const QelBridgeError& error);
  size_t queuedWrites() const { return writeQueue_.size() + (writeInFlight_ ? 1 : 0); }

 private:
  struct WriteRequest {
    std::string data;
    QelUuid characteristic;
    QelBridgeDone continuation;
    std::optional<uint64_t> batch;
  };

  void pumpWrites();

  QelBridgeGatt& gatt_;
  std::deque<WriteRequest> writeQueue_;
  std::optional<WriteRequest> writeInFlight_;
  uint64_t nextBatch_ = 1;
};
