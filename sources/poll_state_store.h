#pragma once
// Where an HTTP poll reader keeps the QelPollState of its one source between polls. The reader loads
// the state afresh on every pass, so a change written under the key in between is picked up.

#include <string>

#include "common/uuid.h"
#include "sources/poll_state.h"

class QelSettings;

class QelPollStateStore {
 public:
  virtual ~QelPollStateStore() = default;
  // The stored state, or the empty state when there is none or it cannot be read. Never fails.
  virtual QelPollState load() = 0;
  // Replaces the stored state; a state that cannot be encoded is dropped silently.
  virtual void save(const QelPollState& state) = 0;
};

// The state as JSON bytes in the user's settings under one key.
class QelUserDefaultsPollStateStore final : public QelPollStateStore {
 public:
  // A store over the application's settings.
  explicit QelUserDefaultsPollStateStore(std::string key);
  // A store over the given settings, which must outlive it (tests, tools).
  QelUserDefaultsPollStateStore(std::string key, QelSettings& settings);

  // "pollState." followed by the source's upper-case UUID: each source keeps its own state across
  // launches, edits of its options and reader restarts.
  static std::string keyFor(const QelUuid& source);

  const std::string& key() const { return key_; }

  QelPollState load() override;
  void save(const QelPollState& state) override;

 private:
  std::string key_;
  QelSettings& settings;
};
